// The storage area of the host: compound files, compressed streams and the
// scratch files the core's chunked writer and reader stage streams in.
#pragma once

#include "host/storage/CompoundFile.h"
#include "host/storage/CompressedStream.h"
#include "host/storage/TemporaryFile.h"
