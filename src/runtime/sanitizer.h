#pragma once

// TAVRIMEN_ASAN is 1 in a build with the address sanitizer (g++ and clang
// say so differently), 0 otherwise.
#if defined(__SANITIZE_ADDRESS__)
#define TAVRIMEN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIMEN_ASAN 1
#endif
#endif
#ifndef TAVRIMEN_ASAN
#define TAVRIMEN_ASAN 0
#endif
