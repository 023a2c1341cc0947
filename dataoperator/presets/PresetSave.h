// Saving a Data Operator as a preset and loading a preset into one.
//
// A save writes the operator with its whole graph into a ".pfp" file: the
// header (kind, a class id of its own, depot name, description and the depot
// colours) and the operator as the file should hold it (preset flag, name,
// icon colour lists, exposure boxes, no links to scene nodes or to Output New
// items of other operators). Those changes are made inside an undo hold that
// is always cancelled after the write, so the scene's operator is left as it
// was, its undo history too, and a clean scene stays clean. The writer needs
// no window (tools and tests call WritePreset); SavePreset adds the password,
// dialog 420 and the messages.
//
// A load reads the file first and changes nothing when it cannot: only then
// does it empty the operator and take over the loaded "Control" and
// "Parameters" blocks with their graph, and draw the operator's own ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/base/ClassID.h"
#include "host/base/ColorRef.h"
#include "host/base/WinTypes.h"
#include "host/object/IOResult.h"
#include "host/ui/WinDefs.h"

class Bitmap;

namespace RADudeda {

class PFDataOperator;
class PFPresetCustomDesc;

// The values of the save dialog, kept for the process and refilled by a load.
struct PresetDialogState {
    static constexpr std::size_t kTextLimit = 78;           // name, suffix, category (bytes)
    static constexpr std::size_t kDescriptionLimit = 8382;  // bytes
    static constexpr std::size_t kPathLimit = 258;          // bitmap paths (bytes)
    std::string name;
    bool useSuffix = true;
    std::string suffix = "*";
    std::string category;
    std::string description;
    int kind = 0;  // 0 data preset, 1 operator or test
    bool exposeActivity = true;
    bool exposeIcon = true;
    int iconChoice = 0;  // 0 .. 13
    std::string activePath, inactivePath, depotPath;
};
PresetDialogState& ThePresetDialogState();

inline constexpr int kIconChoiceCustom = 12;
inline constexpr int kIconChoiceLoaded = 13;

// The pixels of one picture, row by row; 0 outside it.
struct IconPicture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[std::size_t(y * width + x)] : 0;
    }
};
// A picture read from a bitmap of the module (through a memory device context).
IconPicture PictureOfBitmap(HBITMAP bitmap);
// A picture read from a loaded file's floating-point pixels, each channel held
// in [0, 1] before it is scaled to 0 .. 255.
IconPicture PictureOfFile(const Bitmap& bitmap);
// A BMP file loaded through the host's bitmap manager in silent mode; null
// when it cannot be read. The caller deletes it.
Bitmap* LoadIconBitmapFile(const std::string& path);

// The three pictures a preset is saved with: depot (16 x 16), active and
// inactive (22 x 22). Choice 13 takes the operator's own lists instead.
struct PresetIcons {
    IconPicture depot, active, inactive;
};
// The pictures of an icon choice (0 .. 12) for an operator of the type
// (choice 12: the three files, each falling back to the type's defaults).
PresetIcons IconsForChoice(const PresetDialogState& state, Class_ID type);
// The module bitmaps (depot, active, inactive) of choices 0 .. 11.
void IconChoiceBitmaps(int choice, int (&ids)[3]);

// A name or category a file name can be made of: not empty, at most 78 bytes,
// no "/", "\" or control character, not starting with ".".
bool IsValidPresetName(const std::string& text);

// A preset class id no other class or preset file uses (second word 0x1eb34200).
Class_ID DrawPresetClassID(const void* salt);

// Writes the operator as a preset to `path`; the operator, its graph and the
// undo history are as before afterwards. Answers the writer's result, or
// IO_ERROR without writing or changing anything while the undo hold is
// suspended or playing undo or redo (it could not take the changes back).
IOResult WritePreset(PFDataOperator* op, const PresetDialogState& state, const PresetIcons& icons,
                     const std::string& path);

// The folder a preset of this state goes to (preset folder 0, with the
// category's folder for a data preset), made when missing; empty when preset
// folder 0 is not available. `failed` tells that a folder could not be made.
std::string PresetFolderFor(const PresetDialogState& state, bool& failed);

// Loads the preset of `desc` into `op` (the whole take-over of a load); false,
// changing nothing, when the file cannot be read or holds a body of the other
// kind (a test for an operator, or the reverse). `category` is the chosen
// preset's category name ("" for none). The operator's icon kind then
// follows the loaded "Control" block.
bool LoadPresetInto(PFDataOperator* op, PFPresetCustomDesc* desc, const std::string& category);

// The links of other operators of the scene that a load into `op` cuts: a
// load removes every item of `op`, so an item of another operator that reads
// one of them (its data channel) loses it, and with it the wires whose types
// no longer fit. One line each, naming the operator and the boxes as the
// Data View shows them ('Stop: "Birth Height" into input 1 of "Rest Height"').
// An operator that is no Data Operator but holds one of them as its pick
// (Display Data) is named too: it reads nothing once the item is gone.
// Found by a trial of the unlinking that is cancelled at once: the scene,
// the undo history and the log are as before.
std::vector<std::string> LinksALoadCuts(PFDataOperator* op);

}  // namespace RADudeda
