#pragma once
// boxfolio/picture.h: the canvas as a picture file: PBM (the canvas itself), PNG (as the
// screenshots show it) and SVG (the drawing as vectors).
#include <cstddef>
#include <cstdint>
#include <string>

// Binary PBM of the canvas, 640 x 200: the bytes the headless double dumps.
std::string canvasPbm();

// PNG of the canvas, 640 x 400: each canvas row shown twice, as a PC monitor stretched the
// 200 rows to a 4:3 screen. One bit a pixel, the palette the PC's black (colour 0) and
// white (colour 15). Written without a compression library: deflate with its fixed codes,
// taking runs and repeats of earlier rows, which is all a chart's picture needs.
std::string canvasPng();

// The drawing as vectors. While the record runs, every canvas operation is noted (a
// clear starts the record afresh); canvasSvg then writes what the last drawing did, in
// its order, at its places: the lines, the boxes (placed by exclusive-or, so a box over a
// marker shows as the canvas does), the dots, and the texts in their cells. A drawing the
// record cannot follow (the text window scrolled, an image of another size) is written
// as the canvas's pixels instead.
void svgRecordStart();
void svgRecordStop();
std::string canvasSvg(const std::string& title);

// The pieces of a PNG file (tools/shots.cpp writes its pictures with them too): a number
// as 4 bytes, most significant first, and a chunk (its length, type, data and CRC).
void putU32(std::string* out, uint32_t v);
void pngChunk(std::string* out, const char* type, const std::string& data);

// Deflate's checksums, as PNG and zlib use them (for the tests too).
uint32_t crc32Of(const uint8_t* data, size_t len, uint32_t crc = 0);
uint32_t adler32Of(const uint8_t* data, size_t len);
