// Saving and loading a Mesh through ISave/ILoad: one chunk per array
// (vertices, faces, each supported map channel, selections). The reader
// checks every count against its chunk's length before it allocates, and
// every face and map-face index against the vertex counts, so a damaged file
// cannot make a mesh that indexes out of range.
#pragma once

#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/scene/Mesh.h"

IOResult SaveMesh(ISave* isave, const Mesh& mesh);
// Reads the chunks SaveMesh wrote inside the current chunk. On IO_ERROR the
// mesh is left empty.
IOResult LoadMesh(ILoad* iload, Mesh& mesh);
