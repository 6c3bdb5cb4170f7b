# SPDX-License-Identifier: MIT
# fish completion for kvpriest-index: its options, the values they take, and class profiles
# (*.KVP in any letter case, and the folders on the way to them) for the PROFILE argument. The
# options are those of kvpriest-index --help, one line each.

# __kvpriest_profiles, the folders and profiles to complete, comes with the launcher's completion.
functions -q __kvpriest_profiles; or source (status dirname)/kvpriest.fish

complete -c kvpriest-index -f -a '(__kvpriest_profiles)'
complete -c kvpriest-index -s h -l help -d 'Show the help'
complete -c kvpriest-index -s V -l version -d 'Show the version'
complete -c kvpriest-index -l class -x -d 'The class name, the title of the index'
complete -c kvpriest-index -l spheres -x -d 'The sphere code: A E F W C, upper case major, lower case minor'
complete -c kvpriest-index -l document -d 'The Document layout, with Epson ESC/P printer codes'
complete -c kvpriest-index -l columns -x -a '1 2' -d 'One column, or two columns of 40 characters'
complete -c kvpriest-index -l no-underline -d 'Leave out the underline lines of the database'
complete -c kvpriest-index -l format -x -a 'text document html markdown json csv' -d 'The form of the index'
complete -c kvpriest-index -l bom -d 'Begin the csv form with a UTF-8 byte order mark'
complete -c kvpriest-index -l database -r -F -d 'The spell database (- for standard input)'
complete -c kvpriest-index -l output -r -F -d 'The file to write the index to (- for standard output)'
complete -c kvpriest-index -l printer -d 'Send the printer form to the printer'
complete -c kvpriest-index -l pdf -r -F -d 'Render the printer form as a PDF into a file'
complete -c kvpriest-index -l lf -d 'End the lines of the file form with LF'
complete -c kvpriest-index -l check -d 'Check the spell database'
