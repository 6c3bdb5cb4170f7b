// SPDX-License-Identifier: MIT
// The WebAssembly core under node, for the page's build, its tests and its benchmark: load(js,
// wasm) resolves to calls over byte buffers, the same the page makes.
'use strict';
const fs = require('fs');
const path = require('path');

const format_ids = { text: 0, document: 1, html: 2, markdown: 3, json: 4, csv: 5 };

async function load(core_js, core_wasm) {
  const factory = require(path.resolve(core_js));
  const core = await factory({ wasmBinary: fs.readFileSync(core_wasm) });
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
  function result() {
    const at = core._kv_result_data();
    return Buffer.from(core.HEAPU8.slice(at, at + core._kv_result_size()));
  }
  function checked(name, status) {
    if (status !== 0) throw new Error(name + ' failed: ' + status);
  }
  return {
    set_database(bytes, name) { call('kv_set_database', [bytes, Buffer.from(name)]); },
    // The index of a class: format by name, options { two_columns, underline }.
    index(class_name, sphere_code, format, options) {
      const o = options || {};
      checked('kv_index', call('kv_index', [Buffer.from(class_name), Buffer.from(sphere_code)],
                               [format_ids[format], o.two_columns ? 1 : 0, o.underline === false ? 0 : 1]));
      return result();
    },
    check() {
      const status = call('kv_check', []);
      return { status: status, problems: JSON.parse(result().toString('utf8')) };
    },
    check_report() {
      checked('kv_check_report', call('kv_check_report', []));
      return result();
    },
    read_profile(bytes) {
      checked('kv_read_profile', call('kv_read_profile', [bytes]));
      const lines = result();
      const split = lines.indexOf(10);
      return { class_name: lines.subarray(0, split), sphere_code: lines.subarray(split + 1, lines.length - 1) };
    },
    write_profile(class_name, sphere_code) {
      checked('kv_write_profile', call('kv_write_profile', [Buffer.from(class_name), Buffer.from(sphere_code)]));
      return result();
    },
  };
}

module.exports = { load, format_ids };
