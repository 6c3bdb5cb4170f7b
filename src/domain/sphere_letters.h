// SPDX-License-Identifier: MIT
// The letters of the five spheres, in the order Air, Earth, Fire, Water, Cosmos: upper case for
// major access, and in the spell database's sphere field; lower case for minor access. The class
// profile, the spell index and the command line all read sphere codes in these letters.
#pragma once

constexpr int sphere_count = 5;
constexpr char major_sphere_letters[] = "AEFWC";
constexpr char minor_sphere_letters[] = "aefwc";
static_assert(sizeof major_sphere_letters == sphere_count + 1 && sizeof minor_sphere_letters == sphere_count + 1,
              "one letter per sphere");
