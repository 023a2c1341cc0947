// The compound index: one signed 32-bit integer packing an object index and a
// face (or element) index.
//
// Bits 31..28 hold L, the bit length of the object index (0 for object 0);
// the next L bits hold the object index (taken modulo 32768); the remaining
// 28 - L low bits hold the face index, cut to fit. -1 means no face on no
// object. Larger object indices leave fewer bits for the face.
#pragma once

int CompoundIndexFromFaceObjectIndex(int face, int object);
int FaceIndexFromCompoundIndex(int compound);
int ObjectIndexFromCompoundIndex(int compound);
void FaceObjectIndexFromCompoundIndex(int compound, int& face, int& object);
