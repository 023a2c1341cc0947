// Adler-32, the checksum of a stored block of a compressed stream, with the
// same value as zlib's adler32 but computed 32 bytes at a time where the
// processor allows: a stored block is read at memory speed, and zlib's
// byte-at-a-time sum would otherwise take longer than reading the block.
#pragma once

#include <cstddef>
#include <cstdint>

// The checksum continuing from `adler` (1 to start) over n bytes.
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t n);
