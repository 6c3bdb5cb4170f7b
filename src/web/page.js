// SPDX-License-Identifier: MIT
// The page: the class's controls, the index redrawn by the WebAssembly core as they change, the
// downloads of every form, Print, profiles opened and saved, and another spell database with the
// check's problems. Every rule of the index is the core's; this script only moves bytes to it
// and shows what comes back. Failures are shown in the page.
'use strict';

(function () {
  const spheres = [
    { name: 'Air', major: 'A', minor: 'a' },
    { name: 'Earth', major: 'E', minor: 'e' },
    { name: 'Fire', major: 'F', minor: 'f' },
    { name: 'Water', major: 'W', minor: 'w' },
    { name: 'Cosmos', major: 'C', minor: 'c' },
  ];
  const accesses = ['none', 'minor', 'major'];
  // index_format's order in the core.
  const formats = {
    text: { id: 0, extension: '.TXT', type: 'text/plain' },
    document: { id: 1, extension: '.DOC', type: 'application/octet-stream' },
    html: { id: 2, extension: '.html', type: 'text/html' },
    markdown: { id: 3, extension: '.md', type: 'text/markdown' },
    json: { id: 4, extension: '.json', type: 'application/json' },
    csv: { id: 5, extension: '.csv', type: 'text/csv' },
  };
  const shown_problems = 500;  // problems listed at most; the summary counts them all
  const preview_limit = 1 << 18;  // bytes of the index shown at most; the downloads hold all of it
  const shipped_name = 'KVSPELLS.TXT';

  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const utf8 = new TextDecoder('utf-8', { fatal: true });
  let core = null;
  // The class name's bytes as a profile held them, while the field still shows them unchanged.
  let loaded_name = null;
  let redraw_pending = false;

  // ---- Messages ---------------------------------------------------------------------------

  function show_error(text) {
    const box = $('error');
    box.textContent = text;
    box.hidden = !text;
  }
  function show_status(text) { $('status').textContent = text; }

  // ---- The core -----------------------------------------------------------------------------

  function base64_bytes(text) {
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // Calls a core function with byte arguments copied into its memory (and freed after).
  function call(name, byte_arguments, others) {
    const pointers = [];
    const values = [];
    try {
      for (const bytes of byte_arguments) {
        const at = core._kv_alloc(bytes.length);
        pointers.push(at);
        core.HEAPU8.set(bytes, at);
        values.push(at, bytes.length);
      }
      return core['_' + name](...values, ...(others || []));
    } finally {
      for (const at of pointers) core._kv_free(at);
    }
  }
  function result_bytes() {
    const at = core._kv_result_data();
    return core.HEAPU8.slice(at, at + core._kv_result_size());
  }
  function errno_text(result) { return 'error ' + (-result); }

  // ---- Text in and out ----------------------------------------------------------------------

  // Code page 437 as Unicode, for bytes that are no UTF-8.
  const cp437_high =
    'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
    'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
  function cp437_text(bytes) {
    let text = '';
    for (const byte of bytes) text += byte < 128 ? String.fromCharCode(byte) : cp437_high[byte - 128];
    return text;
  }
  function bytes_as_text(bytes) {
    try {
      return utf8.decode(bytes);
    } catch (e) {
      return cp437_text(bytes);
    }
  }
  // What the preview shows of the Text form: its lines without CR, each control byte as a
  // visible mark, bytes above 127 as code page 437.
  function preview_text(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; ++i) {
      const byte = bytes[i];
      if (byte === 13 && bytes[i + 1] === 10) continue;
      if (byte === 10) text += '\n';
      else if (byte < 32 || byte === 127) text += '\u00b7';
      else text += byte < 128 ? String.fromCharCode(byte) : cp437_high[byte - 128];
    }
    return text;
  }

  function class_name_bytes() {
    const value = $('class-name').value;
    if (loaded_name && loaded_name.text === value) return loaded_name.bytes;
    return encoder.encode(value);
  }
  function sphere_code() {
    let code = '';
    spheres.forEach((sphere, i) => {
      const chosen = document.querySelector('input[name="sphere-' + i + '"]:checked');
      if (chosen && chosen.value === 'major') code += sphere.major;
      else if (chosen && chosen.value === 'minor') code += sphere.minor;
    });
    return code;
  }
  function two_columns() { return $('columns-2').checked; }
  function underline() { return $('underline').checked; }

  // ---- The index ----------------------------------------------------------------------------

  // The index of the class in a form, as bytes; throws with the reason where the core failed.
  function index_bytes(format) {
    const result = call('kv_index', [class_name_bytes(), encoder.encode(sphere_code())],
                        [formats[format].id, two_columns() ? 1 : 0, underline() ? 1 : 0]);
    if (result !== 0) throw new Error('The index could not be made (' + errno_text(result) + ').');
    return result_bytes();
  }
  function spell_counts() {
    const at = core._kv_counts_data() >> 2;
    return Array.from(core.HEAP32.subarray(at, at + core._kv_counts_size()));
  }
  function counts_text(counts) {
    const total = counts.reduce((a, b) => a + b, 0);
    const parts = [];
    if (counts[0] > 0) parts.push('above level 1: ' + counts[0]);
    for (let level = 1; level < counts.length; ++level) parts.push('level ' + level + ': ' + counts[level]);
    return total + (total === 1 ? ' spell' : ' spells') + ' in all' + (parts.length ? ' (' + parts.join(', ') + ')' : '');
  }

  function redraw() {
    redraw_pending = false;
    if (!core) return;
    try {
      const bytes = index_bytes('text');
      let shown = bytes;
      if (bytes.length > preview_limit) shown = bytes.subarray(0, bytes.lastIndexOf(10, preview_limit) + 1 || preview_limit);
      $('index').textContent = preview_text(shown);
      let counts = sphere_code() ? counts_text(spell_counts()) : 'No spheres chosen: no spells.';
      if (shown !== bytes)
        counts += '. Shown: the first ' + shown.length.toLocaleString('en') + ' of ' + bytes.length.toLocaleString('en') +
                  ' bytes; the downloads hold all of it.';
      $('counts').textContent = counts;
      show_error('');
    } catch (e) {
      show_error(e.message);
    }
  }
  // Redrawn once per frame however many changes come in it.
  function schedule_redraw() {
    if (redraw_pending) return;
    redraw_pending = true;
    requestAnimationFrame(redraw);
  }

  // ---- Downloads and Print ----------------------------------------------------------------------

  // The file name the program proposes: the class name's first eight characters, spaces as
  // underscores, in upper case; INDEX for a name with nothing usable.
  function file_stem() {
    let stem = $('class-name').value.trim().replace(/ /g, '_').replace(/[^A-Za-z0-9_\-]/g, '').slice(0, 8);
    if (stem.length === 8 && stem[7] === '_') stem = stem.slice(0, 7);
    return stem ? stem.toUpperCase() : 'INDEX';
  }
  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type: type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  function download_index(format) {
    if (!check_ready()) return;
    try {
      const name = file_stem() + formats[format].extension;
      download(index_bytes(format), name, formats[format].type);
      show_status('Downloaded ' + name + '.');
    } catch (e) {
      show_error(e.message);
    }
  }
  function print_index() {
    if (!check_ready()) return;
    try {
      const page = new TextDecoder('utf-8').decode(index_bytes('html'));
      const old = $('print-frame');
      if (old) old.remove();
      const frame = document.createElement('iframe');
      frame.id = 'print-frame';
      frame.className = 'print-frame';
      frame.title = 'The index as printed';
      // Nothing in the printed page runs: it may be shown and printed, no more.
      frame.sandbox = 'allow-same-origin allow-modals';
      frame.addEventListener('load', () => {
        try {
          frame.contentWindow.focus();
          frame.contentWindow.print();
        } catch (e) {
          show_error('The index could not be printed: ' + e.message);
        }
      }, { once: true });
      frame.srcdoc = page;
      document.body.appendChild(frame);
    } catch (e) {
      show_error(e.message);
    }
  }
  // A class needs a name and a sphere for an index file, as the program asks.
  function check_ready() {
    if (!core) {
      show_error('The index is not loaded yet.');
      return false;
    }
    if (!$('class-name').value) {
      show_error('Give the class a name first: an index file needs one.');
      $('class-name').focus();
      return false;
    }
    if (!sphere_code()) {
      show_error('Choose at least one sphere first.');
      return false;
    }
    return name_fits();
  }
  // A class name is one line of a profile: no CR, LF or Ctrl-Z (which ends a text file).
  function name_fits() {
    if (!/[\r\n\x1a]/.test($('class-name').value)) return true;
    show_error('A class name is one line, without CR, LF or Ctrl-Z: take that character out first.');
    $('class-name').focus();
    return false;
  }

  // ---- Profiles -------------------------------------------------------------------------------

  function read_file(file) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(new Uint8Array(reader.result));
      reader.onerror = () => reject(reader.error || new Error('the file could not be read'));
      reader.readAsArrayBuffer(file);
    });
  }

  function set_spheres(code) {
    const chosen = spheres.map(() => 'none');
    const unknown = [];
    for (const letter of code) {
      const i = spheres.findIndex((s) => s.major === letter || s.minor === letter);
      if (i < 0) unknown.push(letter);
      else chosen[i] = spheres[i].major === letter ? 'major' : 'minor';
    }
    chosen.forEach((access, i) => { $('sphere-' + i + '-' + access).checked = true; });
    return unknown;
  }

  async function open_profile(file) {
    try {
      const bytes = await read_file(file);
      call('kv_read_profile', [bytes]);
      const lines = result_bytes();
      const split = lines.indexOf(10);
      const name = lines.slice(0, split);
      const code = new TextDecoder('latin1').decode(lines.slice(split + 1, lines.length - 1));
      const text = bytes_as_text(name);
      loaded_name = { text: text, bytes: name };
      $('class-name').value = text;
      const unknown = set_spheres(code);
      schedule_redraw();
      if (unknown.length) show_error(file.name + ': the sphere code "' + code + '" holds letters that are no sphere: ' + unknown.join(' '));
      else show_error('');
      show_status('Opened ' + file.name + '.');
    } catch (e) {
      show_error(file.name + ': ' + e.message);
    }
  }

  function save_profile() {
    if (!core) return;
    if (!sphere_code()) {
      show_error('Choose at least one sphere first: a profile holds a sphere code.');
      return;
    }
    if (!name_fits()) return;
    const result = call('kv_write_profile', [class_name_bytes(), encoder.encode(sphere_code())]);
    if (result !== 0) {
      show_error('The profile could not be made (' + errno_text(result) + ').');
      return;
    }
    const name = file_stem() + '.KVP';
    download(result_bytes(), name, 'application/octet-stream');
    show_status('Saved ' + name + '.');
  }

  // ---- The spell database ----------------------------------------------------------------------

  function use_database(bytes, name) {
    call('kv_set_database', [bytes, encoder.encode(name)]);
    $('database-name').textContent = 'In use: ' + name + ' (' + bytes.length.toLocaleString('en') + ' bytes)';
    const result = call('kv_check', []);
    const problems = JSON.parse(new TextDecoder('utf-8').decode(result_bytes()));
    const list = $('problem-list');
    list.textContent = '';
    const section = $('problems');
    section.hidden = problems.length === 0 && result === 0;
    let summary = problems.length === 0 ? name + ': no problems found'
                : name + ': ' + problems.length + (problems.length === 1 ? ' problem found' : ' problems found');
    if (result !== 0) summary += ' (the check stopped: ' + errno_text(result) + ')';
    if (problems.length > shown_problems) summary += '; the first ' + shown_problems + ' are listed';
    $('problems-summary').textContent = summary;
    for (const problem of problems.slice(0, shown_problems)) {
      const item = document.createElement('li');
      const where = document.createElement('span');
      where.className = 'line';
      where.textContent = 'line ' + problem.line;
      item.append(where, ': ' + problem.message);
      list.appendChild(item);
    }
    schedule_redraw();
  }

  async function open_database(file) {
    try {
      show_status('Reading ' + file.name + '…');
      const bytes = await read_file(file);
      use_database(bytes, file.name);
      show_status('Using ' + file.name + '.');
    } catch (e) {
      show_error(file.name + ': ' + e.message);
    }
  }

  // ---- The controls ---------------------------------------------------------------------------

  function build_sphere_rows() {
    const rows = $('sphere-rows');
    spheres.forEach((sphere, i) => {
      const row = document.createElement('fieldset');
      row.className = 'sphere';
      const legend = document.createElement('legend');
      legend.textContent = sphere.name;
      row.appendChild(legend);
      for (const access of accesses) {
        const id = 'sphere-' + i + '-' + access;
        const input = document.createElement('input');
        input.type = 'radio';
        input.name = 'sphere-' + i;
        input.id = id;
        input.value = access;
        const label = document.createElement('label');
        label.htmlFor = id;
        label.textContent = access;
        const choice = document.createElement('span');
        choice.className = 'choice';
        choice.append(input, label);
        row.appendChild(choice);
      }
      rows.appendChild(row);
    });
    // The example class: Earth major, Fire minor.
    set_spheres('Ef');
  }

  function wire() {
    const form = $('class-form');
    form.addEventListener('input', schedule_redraw);
    form.addEventListener('change', schedule_redraw);
    form.addEventListener('submit', (event) => event.preventDefault());
    for (const button of document.querySelectorAll('button[data-format]'))
      button.addEventListener('click', () => download_index(button.dataset.format));
    $('print').addEventListener('click', print_index);
    $('save-profile').addEventListener('click', save_profile);
    $('open-profile').addEventListener('change', (event) => {
      const file = event.target.files[0];
      event.target.value = '';
      if (file) open_profile(file);
    });
    $('open-database').addEventListener('change', (event) => {
      const file = event.target.files[0];
      event.target.value = '';
      if (file) open_database(file);
    });
    $('shipped-database').addEventListener('click', () => {
      use_database(base64_bytes($('shipped-binary').textContent), shipped_name);
      show_status('Using the shipped spell database.');
    });
  }

  // For the tests and the benchmark: the index's own calls, over the page's state.
  window.kvpriest = {
    ready: null,
    index_bytes: index_bytes,
    redraw: redraw,
    use_database: use_database,
    sphere_code: sphere_code,
  };

  build_sphere_rows();
  wire();
  window.kvpriest.ready = kvpriestCore({ wasmBinary: base64_bytes($('core-binary').textContent) }).then((module) => {
    core = module;
    use_database(base64_bytes($('shipped-binary').textContent), shipped_name);
    redraw();
    show_status('Ready: change the class and the index follows.');
    document.documentElement.dataset.ready = 'yes';
  }).catch((e) => {
    show_error('The index could not be loaded: ' + (e && e.message ? e.message : e));
    show_status('');
    document.documentElement.dataset.ready = 'failed';
  });
})();
