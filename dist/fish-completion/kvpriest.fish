# SPDX-License-Identifier: MIT
# fish completion for kvpriest, the launcher: its options, and a class profile (*.KVP in any
# letter case, and the folders on the way to them) to start with.

# The folders and the class profiles that begin with the word being completed (also for
# kvpriest-index).
function __kvpriest_profiles
    set -l word (commandline -ct)
    for path in $word*
        if test -d $path
            echo $path/
        else if string match -qi -- '*.kvp' $path
            echo $path
        end
    end
end

complete -c kvpriest -f -a '(__kvpriest_profiles)'
complete -c kvpriest -s h -l help -d 'Show the help'
complete -c kvpriest -s V -l version -d 'Show the version'
