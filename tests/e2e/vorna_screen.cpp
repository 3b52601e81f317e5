// vorna-screen FILE: decodes a 320x240 16-bit screenshot (an XWD file as
// `xwd` writes it, or a raw dump of 320x240 RGB565 words in host order,
// pitch 640) with the test decoder, and prints one JSON object:
//   {"rows": [24 strings], "cells": [24 rows of 53 {ch, ink, paper, cursor}]}
// "-" reads standard input. Glyph code c appears in a row string as the
// character U+00cc; a cell that matches no glyph has ch -1 and shows as U+007F.
#include "tests/screen_decode.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 240;
constexpr int pitch = width * 2;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "vorna-screen: %s\n", why.c_str());
    std::exit(2);
}

uint32_t be32(const std::string& d, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(d[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 3]));
}

// The XWD header is 25 big-endian 32-bit fields followed by the window
// name; then ncolors 12-byte colour entries; then the image.
std::vector<uint16_t> from_xwd(const std::string& d) {
    if (d.size() < 100) fail("file too short for an XWD header");
    const auto field = [&](int i) { return be32(d, 4 * i); };
    const uint32_t header_size = field(0), version = field(1), format = field(2), depth = field(3);
    const uint32_t w = field(4), h = field(5), byte_order = field(7), bpp = field(11);
    const uint32_t line = field(12), ncolors = field(19);
    if (version != 7 || format != 2) fail("not a version 7 ZPixmap XWD file");
    if (depth != 16 || bpp != 16) fail("XWD depth " + std::to_string(depth) + ", need 16");
    if (w != width || h != height) fail("XWD image is " + std::to_string(w) + "x" + std::to_string(h));
    const size_t image = header_size + 12ull * ncolors;
    if (line < pitch || d.size() < image + static_cast<size_t>(line) * h) fail("XWD image data cut short");
    std::vector<uint16_t> px(width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const size_t at = image + static_cast<size_t>(y) * line + 2 * x;
            const auto lo = static_cast<unsigned char>(d[at + (byte_order ? 1 : 0)]);
            const auto hi = static_cast<unsigned char>(d[at + (byte_order ? 0 : 1)]);
            px[y * width + x] = static_cast<uint16_t>(hi << 8 | lo);
        }
    return px;
}

std::vector<uint16_t> from_raw(const std::string& d) {
    std::vector<uint16_t> px(width * height);
    std::copy(d.begin(), d.end(), reinterpret_cast<char*>(px.data()));
    return px;
}

void put_char(std::string& out, int code) {
    static const char* hex = "0123456789abcdef";
    if (code < 0) code = static_cast<unsigned char>(unknown_glyph);
    if (code == '"' || code == '\\') {
        out += '\\';
        out += static_cast<char>(code);
    } else if (code >= 32 && code < 127) {
        out += static_cast<char>(code);
    } else {
        out += "\\u00";
        out += hex[code >> 4];
        out += hex[code & 15];
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorna-screen FILE.xwd|FILE.raw|-\n");
        return 2;
    }
    const std::string name = argv[1];
    std::string data;
    if (name == "-") {
        data.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(name, std::ios::binary);
        if (!in) fail("cannot open " + name);
        data.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto px = data.size() == static_cast<size_t>(pitch) * height ? from_raw(data) : from_xwd(data);
    const auto* pixels = reinterpret_cast<const uint8_t*>(px.data());

    std::string rows = "{\"rows\": [", cells = "\"cells\": [";
    for (int r = 0; r < 24; r++) {
        rows += r ? ", \"" : "\"";
        cells += r ? ",\n  [" : "\n  [";
        for (int c = 0; c < 53; c++) {
            const DecodedCell cell = decode_cell(pixels, pitch, r, c);
            put_char(rows, cell.ch);
            char buf[96];
            std::snprintf(buf, sizeof buf, "%s{\"ch\": %d, \"ink\": %u, \"paper\": %u, \"cursor\": %s}", c ? ", " : "",
                          cell.ch, cell.ink, cell.paper, cell.cursor ? "true" : "false");
            cells += buf;
        }
        rows += '"';
        cells += ']';
    }
    std::cout << rows << "],\n" << cells << "]}\n";
}
