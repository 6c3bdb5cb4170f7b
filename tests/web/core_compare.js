// SPDX-License-Identifier: MIT
// The page's WebAssembly core against kvpriest-index, byte for byte: the shipped database with
// every class and every form, then random databases (seeded, so that a failure repeats) with
// random classes and forms and their database check; and profiles both ways. A share K/N (default
// 0/1) does every Nth comparison from the Kth, so that N processes side by side do them all; the
// random databases are the same in each, and share 0 does the profiles.
// Usage: node core_compare.js KVPRIEST-INDEX WEB-BUILD-FOLDER SHIPPED-DATABASE [RANDOM-DATABASES [K/N]]
'use strict';
const { execFile } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [index_argument, web, shipped, random_count = '300', share = '0/1'] = process.argv.slice(2);
const [share_index, shares] = share.split('/').map(Number);
const mine = (n) => n % shares === share_index;
const label = shares > 1 ? ' (share ' + share + ')' : '';
const index_program = path.resolve(index_argument);
const core_node = require(path.join(__dirname, '../../src/web/core_node.js'));

// Every form the page offers: format, columns, underline (columns only where a form lays them).
const forms = [];
for (const format of ['text', 'document', 'html', 'markdown', 'json', 'csv'])
  for (const two_columns of ['text', 'document', 'html'].includes(format) ? [false, true] : [false])
    for (const underline of [true, false]) forms.push({ format, two_columns, underline });

// Every sphere code the page's controls make: each sphere none, minor or major, in order.
const codes = [];
for (let n = 1; n < 243; ++n) {
  let code = '', rest = n;
  for (const letter of 'AEFWC') {
    const access = rest % 3;
    rest = Math.floor(rest / 3);
    if (access === 2) code += letter;
    else if (access === 1) code += letter.toLowerCase();
  }
  codes.push(code);
}

function run(args, cwd) {
  return new Promise((resolve) => {
    execFile(index_program, args, { cwd, encoding: 'buffer', maxBuffer: 1 << 30 }, (error, stdout, stderr) =>
      resolve({ status: error ? error.code : 0, stdout, stderr }));
  });
}
function form_arguments(form) {
  const args = ['--format', form.format];
  if (form.two_columns) args.push('--columns', '2');
  if (!form.underline) args.push('--no-underline');
  return args;
}

// Runs the jobs with a few programs at a time.
async function each_at_most(jobs, width, work) {
  let next = 0;
  async function lane() {
    while (next < jobs.length) await work(jobs[next++]);
  }
  await Promise.all(Array.from({ length: width }, lane));
}

let failures = 0, compared = 0;
function fail(message) {
  if (++failures <= 20) console.log('not ok - ' + message);
}

function first_difference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) ++i;
  return i;
}

async function compare_index(core, folder, name, class_name, code, form) {
  const expected = await run(['--database', name, '--class', class_name, '--spheres', code, ...form_arguments(form)],
                             folder);
  let got;
  try {
    got = core.index(class_name, code, form.format, form);
  } catch (e) {
    got = e;
  }
  ++compared;
  const what = name + ' ' + JSON.stringify(class_name) + ' ' + code + ' ' + form_arguments(form).join(' ');
  if (expected.status !== 0) return fail(what + ': kvpriest-index failed: ' + expected.stderr.toString());
  if (!(got instanceof Buffer)) return fail(what + ': the core failed: ' + got);
  if (!got.equals(expected.stdout))
    fail(what + ': differs at byte ' + first_difference(got, expected.stdout) + ' (core ' + got.length +
         ' bytes, kvpriest-index ' + expected.stdout.length + ')');
}

// ---- Random databases ----------------------------------------------------------------------

function random_source(seed) {
  let state = seed >>> 0 || 1;
  const next = () => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state / 4294967296;
  };
  return { next, int: (n) => Math.floor(next() * n), pick: (list) => list[Math.floor(next() * list.length)] };
}

const names = ['Anvil', 'Reed Ward', 'Greater Ember', 'Dune-Bellows', 'Kelp', "Lantern's Yoke", 'Whisper of Umber'];
const fields = ['A', 'E', 'F', 'W', 'C', 'A C E', 'C,E', 'A/W', 'e', 'f W', 'X', 'EFW C', '', 'Q E', 'E  F'];
const rests = ['self', '(R) touch', '10 yd', '1 mile', '', 'sight (R)'];

function random_line(r, level) {
  switch (r.int(14)) {
  case 0: return (r.next() < 0.8 ? 'Level ' : r.pick(['level ', 'LEVEL ', '  Level ', 'Level'])) + (r.next() < 0.8 ? level : r.int(12));
  case 1: return '';
  case 2: return r.pick(['x', '  ', 'Z']);
  case 3: return '_'.repeat(r.int(60)) + ' '.repeat(r.int(9));
  case 4: {
    // Noise: any bytes, control bytes and code page 437 among them.
    let text = '';
    for (let i = r.int(r.next() < 0.1 ? 700 : 80); i > 0; --i) text += String.fromCharCode(r.pick([0, 7, 9, 13, 26, 27, 32, 65, 69, 95, 130, 176, 219, 255, r.int(256)]));
    return text;
  }
  case 5: return '\t' + r.pick(names) + '\t' + r.pick(fields);
  default: {
    const name = (r.next() < 0.1 ? 'Level ' : '') + r.pick(names);
    let text = r.pick(['__ ', '   ', '__', '']) + name;
    const width = r.next() < 0.85 ? 36 : r.int(50);
    text = text.padEnd(width, r.next() < 0.95 ? ' ' : '_').slice(0, Math.max(width, 3));
    if (r.next() < 0.1) text = text.slice(0, 34) + '_' + text.slice(35);
    return text + r.pick(fields).padEnd(11) + r.pick(rests);
  }
  }
}

function random_database(r) {
  const lines = [];
  let level = 1;
  for (let count = r.int(r.next() < 0.1 ? 600 : 80); count > 0; --count) {
    const line = random_line(r, level);
    if (line.startsWith('Level')) ++level;
    lines.push(line);
  }
  const bytes = [];
  for (const line of lines) {
    for (let i = 0; i < line.length; ++i) bytes.push(line.charCodeAt(i) & 255);
    const end = r.next();
    if (end < 0.7) bytes.push(13, 10);
    else if (end < 0.95) bytes.push(10);
    else if (end < 0.98) bytes.push(13);
  }
  return Buffer.from(bytes);
}

function random_code(r) {
  const code = r.pick(codes);
  return code;
}

async function main() {
  const core = await core_node.load(path.join(web, 'kvpriest_core.js'), path.join(web, 'kvpriest_core.wasm'));
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kvpriest-web-'));
  try {
    // The shipped database: every class the controls make, every form.
    const database = fs.readFileSync(shipped);
    fs.writeFileSync(path.join(folder, 'KVSPELLS.TXT'), database);
    core.set_database(database, 'KVSPELLS.TXT');
    const jobs = [];
    let each = 0;
    for (const code of codes) for (const form of forms) if (mine(each++)) jobs.push({ code, form });
    await each_at_most(jobs, 4, (job) => compare_index(core, folder, 'KVSPELLS.TXT', 'Sand Caller', job.code, job.form));
    console.log('ok - shipped database: ' + codes.length + ' classes in ' + forms.length + ' forms' + label);

    // Random databases, classes, names and forms; and each one's check.
    const r = random_source(33);
    const class_names = ['Sand Caller', 'A', 'Priest of the "Tide" <b>&amp;</b>', 'Zweig, Kurz; Lang', 'Über-Rune ✶',
                         '\u00e9\u00e8 cp', 'Name\twith tab'];
    for (let n = 0; n < Number(random_count); ++n) {
      const name = 'DB' + n + '.TXT';
      const bytes = random_database(r);
      const runs = [];
      for (let i = 0; i < 4; ++i) runs.push({ class_name: r.pick(class_names), code: random_code(r), form: r.pick(forms) });
      if (!mine(n)) continue;
      fs.writeFileSync(path.join(folder, name), bytes);
      core.set_database(bytes, name);
      await each_at_most(runs, 4, (job) => compare_index(core, folder, name, job.class_name, job.code, job.form));
      const expected = await run(['--check', '--database', name], folder);
      const check = core.check();
      const report = core.check_report();
      ++compared;
      if (check.status !== 0) fail(name + ': the core check failed: ' + check.status);
      else if (!report.equals(expected.stdout))
        fail(name + ': the check report differs at byte ' + first_difference(report, expected.stdout));
      else if (report.toString('latin1').split('\n').length - 2 !== check.problems.length)
        fail(name + ': the page lists ' + check.problems.length + ' problems, the report ' + report.toString('latin1').split('\n').length);
      fs.unlinkSync(path.join(folder, name));
    }
    console.log('ok - ' + random_count + ' random databases, their classes, forms and checks' + label);
    if (share_index === 0) await profiles_both_ways(core, folder, database);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
  if (failures) {
    console.log(failures + ' of ' + compared + ' comparisons failed' + label);
    process.exit(1);
  }
  console.log('ok - ' + compared + ' comparisons, all byte for byte the same' + label);
}

// Profiles: the core's bytes are the program's format, and a profile read by the core gives
// kvpriest-index's class.
async function profiles_both_ways(core, folder, database) {
  core.set_database(database, 'KVSPELLS.TXT');
  for (const [class_name, code] of [['Sand Caller', 'Ef'], ['', 'A'], ['X'.repeat(200), 'aefwc'], ['Über ✶', 'C']]) {
    const bytes = core.write_profile(class_name, code);
    ++compared;
    const expected = Buffer.concat([Buffer.from(class_name), Buffer.from('\r\n'), Buffer.from(code), Buffer.from('\r\n')]);
    if (!bytes.equals(expected)) fail('profile of ' + JSON.stringify(class_name) + ': ' + JSON.stringify(bytes.toString('latin1')));
    const read = core.read_profile(bytes);
    if (read.class_name.toString() !== class_name || read.sphere_code.toString() !== code)
      fail('profile of ' + JSON.stringify(class_name) + ' read back as ' + JSON.stringify(read.class_name.toString()));
    if (class_name) {
      fs.writeFileSync(path.join(folder, 'CLASS.KVP'), bytes);
      const expected_index = await run(['--database', 'KVSPELLS.TXT', 'CLASS.KVP'], folder);
      const got = core.index(read.class_name, read.sphere_code, 'text');
      if (!got.equals(expected_index.stdout)) fail('the index of the profile of ' + JSON.stringify(class_name) + ' differs');
    }
  }
  // Profiles written another way (lone LF line ends, no final line end, a line longer than a
  // read): the class the core reads makes the index kvpriest-index makes of the file.
  for (const bytes of ['Sand Caller\nEf\n', 'Sand Caller\r\nEf', 'Q'.repeat(300) + '\r\nE\r\n', 'Name\r\nEf\x1aW\r\n']) {
    const read = core.read_profile(Buffer.from(bytes, 'latin1'));
    fs.writeFileSync(path.join(folder, 'OTHER.KVP'), Buffer.from(bytes, 'latin1'));
    const expected = await run(['--database', 'KVSPELLS.TXT', 'OTHER.KVP'], folder);
    ++compared;
    if (expected.status !== 0) {
      if (read.class_name.length && read.sphere_code.length) fail('profile ' + JSON.stringify(bytes) + ': kvpriest-index refused it');
      continue;
    }
    if (!core.index(read.class_name, read.sphere_code, 'text').equals(expected.stdout))
      fail('profile ' + JSON.stringify(bytes) + ': the index differs');
  }
  console.log('ok - profiles written and read in the program\'s format');
}

main().catch((e) => {
  console.log('not ok - ' + (e && e.stack ? e.stack : e));
  process.exit(1);
});
