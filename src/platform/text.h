// 8-bit text: conversion between the host's text (UTF-8) and the computer's default 8-bit code
// page. On Linux that page is the file system's, UTF-8: host text passes through unchanged, so a
// name the host gives opens exactly that file. Text that comes from the instrument is bytes in
// the same page; a byte that is not part of valid UTF-8 is read as Windows-1252, so the host
// always receives valid UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace Corvane::Lumera {

std::string HostToAnsi(const std::string& host);
// Decodes at most `size` bytes, stopping at the first NUL.
std::string AnsiToHost(const char* text, std::size_t size);

}  // namespace Corvane::Lumera
