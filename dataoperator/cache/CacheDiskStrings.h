// Numbers of Cache Disk's own texts in the data-operator module's string
// table (CacheDiskStrings.cpp). The list choices it shares with Cache
// Selective ("Viewport", "Active Segment", "Every Frame", ...) are that
// operator's entries.
#pragma once

namespace RADudeda {

enum CacheDiskString : int {
    IDS_CD_CLASS_NAME = 252,
    IDS_CD_OBJECT_NAME = 254,
    IDS_CD_DESCRIPTION = 256,
    IDS_CD_DEPOT_NAME = 257,
    IDS_CD_FILE_TYPES = 258,
    IDS_CD_SELECT_FILE = 260,
    IDS_CD_CACHE_FILE = 273,
    IDS_CD_INVALID_NAME = 443,
    IDS_CD_TRUNCATED_NAME = 444,
    IDS_CD_COLLISION = 445,
    IDS_CD_CORRECT_NAME = 446,
    IDS_CD_OPERATOR_CAPTION = 447,
};

}  // namespace RADudeda
