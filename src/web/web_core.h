// SPDX-License-Identifier: MIT
// The calls the page makes into the index core (web_core.cpp), compiled to WebAssembly. Texts go
// in as bytes and lengths; each call's answer is left in the result buffer (kv_result_data,
// kv_result_size) until the next call. Results are 0 or a negative errno.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What the module keeps between calls.
struct web_core_state {
    std::string database;       // the spell database's bytes, as the page loaded them
    std::string database_name;  // its file name, as the exports name it
    std::string result;         // the last call's answer
    std::vector<int> spell_counts;  // the last index's spells: above the first Level line, then per Level line
};
extern web_core_state web_core;

extern "C" {
char* kv_alloc(size_t size);
void kv_free(char* bytes);
const char* kv_result_data();
size_t kv_result_size();
// The spell counts of the last index (kv_counts_size of them).
const int* kv_counts_data();
size_t kv_counts_size();
// The database every later index and check reads.
void kv_set_database(const char* bytes, size_t length, const char* name, size_t name_length);
// The index of the class in the form (index_format's order: text, document, html, markdown, json,
// csv), as kvpriest-index writes it to a file.
int kv_index(const char* class_name, size_t class_length, const char* sphere_code, size_t code_length, int format,
             int two_columns, int underline);
// The database check: a JSON array of {"line", "kind", "message"}.
int kv_check();
// The same as kvpriest-index --check reports it, byte for byte (the page's "Check report").
int kv_check_report();
// A profile's bytes read: the class name and the sphere code, each followed by a line feed.
int kv_read_profile(const char* bytes, size_t length);
// The bytes of a profile of the class, as the program writes it.
int kv_write_profile(const char* class_name, size_t class_length, const char* sphere_code, size_t code_length);
}
