// Mesh chunks. Layout (all little-endian):
//   0x0100 vertices: count (DWORD), then count x 3 floats
//   0x0110 faces:    count (DWORD), then count x (3 DWORD indices, smGroup, flags)
//   0x0120 map:      channel (int32), vertex count, face count, vertices, faces
//   0x0130 selection: kind (DWORD: 0 vertex, 1 face, 2 edge), bit count, bytes
// Unknown chunks are skipped.
#include "host/scene/MeshIO.h"

#include <cstring>
#include <vector>

namespace {

// Turns a Mesh into a flat run of chunks and back. SaveMesh writes vertices, faces, map channels
// and then selections, and LoadMesh relies on part of that order, since it checks a map's face
// count and a selection's bit count against the mesh as read so far. An error is carried in res
// when saving and in bad when loading, and an open chunk is still closed after one. A failed load
// leaves the mesh empty.
constexpr USHORT kVertsChunk = 0x0100;
constexpr USHORT kFacesChunk = 0x0110;
constexpr USHORT kMapChunk = 0x0120;
constexpr USHORT kSelChunk = 0x0130;

// A write that succeeds but stores fewer bytes counts as IO_ERROR. Zero bytes succeed without a
// call, so an empty vector, whose data() may be null, can be passed.
IOResult WriteAll(ISave* isave, const void* data, size_t bytes) {
    if (bytes == 0) return IO_OK;
    ULONG written = 0;
    IOResult res = isave->Write(data, static_cast<ULONG>(bytes), &written);
    if (res != IO_OK) return res;
    return written == bytes ? IO_OK : IO_ERROR;
}

bool ReadAll(ILoad* iload, void* data, size_t bytes) {
    if (bytes == 0) return true;
    ULONG nread = 0;
    return iload->Read(data, static_cast<ULONG>(bytes), &nread) == IO_OK && nread == bytes;
}

// An empty selection gets no chunk at all, and LoadMesh then leaves that selection as the mesh has
// it. Takes res by reference so that a failure before or inside it stops the later writes.
void SaveBits(ISave* isave, DWORD kind, const BitArray& bits, IOResult& res) {
    if (bits.NumberSet() == 0) return;
    isave->BeginChunk(kSelChunk);
    DWORD header[2] = {kind, static_cast<DWORD>(bits.GetSize())};
    if (res == IO_OK) res = WriteAll(isave, header, sizeof header);
    // Bits are packed lowest first and the byte count is rounded up: 12 bits take (12 + 7) / 8 = 2
    // bytes, and bit 10 becomes value 4 in byte 1.
    std::vector<unsigned char> bytes((static_cast<size_t>(bits.GetSize()) + 7) / 8, 0);
    for (int i = 0; i < bits.GetSize(); ++i)
        if (bits[i]) bytes[static_cast<size_t>(i) / 8] |= static_cast<unsigned char>(1u << (i % 8));
    if (res == IO_OK) res = WriteAll(isave, bytes.data(), bytes.size());
    isave->EndChunk();
}

}  // namespace

IOResult SaveMesh(ISave* isave, const Mesh& mesh) {
    IOResult res = IO_OK;
    isave->BeginChunk(kVertsChunk);
    DWORD nv = static_cast<DWORD>(mesh.verts.size());
    res = WriteAll(isave, &nv, sizeof nv);
    if (res == IO_OK) res = WriteAll(isave, mesh.verts.data(), mesh.verts.size() * sizeof(Point3));
    isave->EndChunk();

    isave->BeginChunk(kFacesChunk);
    DWORD nf = static_cast<DWORD>(mesh.faces.size());
    // After a failure the writes are skipped, but BeginChunk and EndChunk still run in pairs so
    // the chunk nesting stays balanced.
    if (res == IO_OK) res = WriteAll(isave, &nf, sizeof nf);
    std::vector<DWORD> faceWords;
    faceWords.reserve(mesh.faces.size() * 5);
    // Copies each face field by field into five DWORDs, so the stored layout does not depend on
    // how Face is laid out in memory.
    for (const Face& f : mesh.faces) faceWords.insert(faceWords.end(), {f.v[0], f.v[1], f.v[2], f.smGroup, f.flags});
    if (res == IO_OK) res = WriteAll(isave, faceWords.data(), faceWords.size() * sizeof(DWORD));
    isave->EndChunk();

    // The range starts below zero for the hidden maps, so the channel is stored signed. Channels
    // without support get no chunk.
    for (int ch = -NUM_HIDDENMAPS; ch < MAX_MESHMAPS; ++ch) {
        if (!mesh.mapSupport(ch)) continue;
        isave->BeginChunk(kMapChunk);
        const int nmv = mesh.getNumMapVerts(ch);
        std::int32_t header[3] = {ch, nmv, mesh.getNumFaces()};
        if (res == IO_OK) res = WriteAll(isave, header, sizeof header);
        if (res == IO_OK) res = WriteAll(isave, mesh.mapVerts(ch), static_cast<size_t>(nmv) * sizeof(UVVert));
        if (res == IO_OK)
            res = WriteAll(isave, mesh.mapFaces(ch), static_cast<size_t>(mesh.getNumFaces()) * sizeof(TVFace));
        isave->EndChunk();
    }
    SaveBits(isave, 0, mesh.vertSel, res);
    SaveBits(isave, 1, mesh.faceSel, res);
    SaveBits(isave, 2, mesh.edgeSel, res);
    return res;
}

IOResult LoadMesh(ILoad* iload, Mesh& mesh) {
    mesh.FreeAll();
    bool bad = false;
    IOResult res = IO_OK;
    while (!bad && (res = iload->OpenChunk()) == IO_OK) {
        const ULONG length = iload->CurChunkLength();
        switch (iload->CurChunkID()) {
            case kVertsChunk: {
                DWORD n = 0;
                // The length test comes first, so length - sizeof n cannot wrap below zero, and
                // the product is taken in 64 bits so a huge count cannot wrap round to match.
                // Eight vertices of three floats need 4 + 96 = 100 bytes.
                if (length < sizeof n || !ReadAll(iload, &n, sizeof n) ||
                    static_cast<unsigned long long>(n) * sizeof(Point3) != length - sizeof n) {
                    bad = true;
                    break;
                }
                mesh.setNumVerts(static_cast<int>(n));
                bad = !ReadAll(iload, mesh.verts.data(), n * sizeof(Point3));
                break;
            }
            case kFacesChunk: {
                DWORD n = 0;
                if (length < sizeof n || !ReadAll(iload, &n, sizeof n) ||
                    static_cast<unsigned long long>(n) * 5 * sizeof(DWORD) != length - sizeof n) {
                    bad = true;
                    break;
                }
                std::vector<DWORD> words(static_cast<size_t>(n) * 5);
                if (!ReadAll(iload, words.data(), words.size() * sizeof(DWORD))) {
                    bad = true;
                    break;
                }
                mesh.setNumFaces(static_cast<int>(n));
                for (size_t f = 0; f < n; ++f) {
                    Face& face = mesh.faces[f];
                    face.setVerts(words[f * 5], words[f * 5 + 1], words[f * 5 + 2]);
                    face.smGroup = words[f * 5 + 3];
                    face.flags = words[f * 5 + 4];
                }
                break;
            }
            case kMapChunk: {
                std::int32_t header[3] = {0, 0, 0};
                if (length < sizeof header || !ReadAll(iload, header, sizeof header)) {
                    bad = true;
                    break;
                }
                const int ch = header[0];
                const long long nmv = header[1], nmf = header[2];
                // The face count must equal that of the faces already read, so a map chunk ahead
                // of the faces chunk fails unless its own face count is 0. Negative vertex counts
                // are turned away before the unsigned casts.
                if (!Mesh::IsValidMapChannel(ch) || nmv < 0 || nmf != mesh.getNumFaces() ||
                    static_cast<unsigned long long>(nmv) * sizeof(UVVert) +
                            static_cast<unsigned long long>(nmf) * sizeof(TVFace) !=
                        length - sizeof header) {
                    bad = true;
                    break;
                }
                mesh.setNumMapVerts(ch, static_cast<int>(nmv));
                if (!ReadAll(iload, mesh.mapVerts(ch), static_cast<size_t>(nmv) * sizeof(UVVert)) ||
                    !ReadAll(iload, mesh.mapFaces(ch), static_cast<size_t>(nmf) * sizeof(TVFace))) {
                    bad = true;
                    break;
                }
                // Each map face corner must be below nmv; with no map vertices, a single map face
                // is enough to fail.
                for (long long f = 0; f < nmf && !bad; ++f)
                    for (DWORD t : mesh.mapFaces(ch)[f].t)
                        if (t >= static_cast<DWORD>(nmv)) bad = true;
                break;
            }
            case kSelChunk: {
                DWORD header[2] = {0, 0};
                if (length < sizeof header || !ReadAll(iload, header, sizeof header)) {
                    bad = true;
                    break;
                }
                BitArray* target = header[0] == 0   ? &mesh.vertSel
                                   : header[0] == 1 ? &mesh.faceSel
                                   : header[0] == 2 ? &mesh.edgeSel
                                                    : nullptr;
                // Adding 7 in 64 bits matters at the top of the range: 0xFFFFFFFF + 7 would wrap
                // to 6 in 32 bits and give 0 bytes.
                const unsigned long long bytes = (static_cast<unsigned long long>(header[1]) + 7) / 8;
                if (!target || bytes != length - sizeof header || static_cast<int>(header[1]) != target->GetSize()) {
                    bad = true;
                    break;
                }
                std::vector<unsigned char> data(bytes);
                if (!ReadAll(iload, data.data(), data.size())) {
                    bad = true;
                    break;
                }
                for (DWORD i = 0; i < header[1]; ++i)
                    if (data[i / 8] & (1u << (i % 8))) target->Set(static_cast<int>(i));
                break;
            }
            default:
                break;
        }
        iload->CloseChunk();
    }
    // Faces must index existing vertices.
    const DWORD nv = static_cast<DWORD>(mesh.verts.size());
    // Checked after the loop, so the vertices and faces chunks may come in either order.
    for (const Face& f : mesh.faces)
        if (f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv) bad = true;
    // Without bad data the loop ends on a result other than IO_OK; IO_ERROR is a failure, and the
    // other outcome means that no chunk is left.
    if (bad || res == IO_ERROR) {
        mesh.FreeAll();
        return IO_ERROR;
    }
    mesh.InvalidateGeomCache();
    return IO_OK;
}
