// Resource ids of the core library: the dialog templates, control ids, icons
// and bitmaps of its windows (Show Data, the comments windows and the Select
// Data Channel dialog) and the texts those windows show.
#pragma once

// Dialog templates.
constexpr int kDlgComments = 101;
constexpr int kDlgSelectDataChannel = 825;
constexpr int kDlgShowData = 826;
constexpr int kDlgShowDataQuat = 827;

// Controls.
constexpr int kIdcCommentsEdit = 1000;
constexpr int kIdcShowDataEdit = 1001;
constexpr int kIdcShowDataInteractive = 1002;
constexpr int kIdcChannelTree = 1375;

// Icons of the window classes and the tree's bitmaps.
constexpr int kIconLarge = 113;
constexpr int kIconSmall = 114;
constexpr int kBmpTestOperatorMask = 109;
constexpr int kBmpItem = 110;
constexpr int kBmpItemMask = 111;
constexpr int kBmpOperatorMask = 112;

// Texts of the Show Data window.
constexpr int kStrNoData = 16;
constexpr int kStrParticles = 17;
constexpr int kStrFilteredParticlesIn = 18;
constexpr int kStrParticlesIn = 19;
constexpr int kStrFilteredParticlesInGroup = 20;
constexpr int kStrGroups = 21;
constexpr int kStrDashes = 23;
constexpr int kStrEquals = 24;
constexpr int kStrParticlesInGroup = 25;
constexpr int kStrFilteredParticles = 26;
constexpr int kStrHeaderValue = 27;
constexpr int kStrTrue = 28;
constexpr int kStrFalse = 29;
constexpr int kStrHeaderTime = 30;
constexpr int kStrHeaderVector = 31;
constexpr int kStrHeaderPair = 32;
constexpr int kStrHeaderComplex = 33;
constexpr int kStrHeaderQuat = 34;
constexpr int kStrHeaderMatrix = 35;
constexpr int kStrDashesQuat = 36;
constexpr int kStrEqualsQuat = 37;
