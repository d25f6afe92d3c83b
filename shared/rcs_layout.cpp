#include "rcs_layout.h"

namespace shared {

const RcsThrusterSpec kRcsThrusters[kRcsThrusterCount] = {
    {{4.5, 0, 4.5}, {0, 1, 0}},     // R1
    {{4.5, 0, 4.5}, {0, -1, 0}},    // R2
    {{-4.5, 0, 4.5}, {0, 1, 0}},    // R3
    {{-4.5, 0, 4.5}, {0, -1, 0}},   // R4
    {{4.5, 0, -4.5}, {0, 1, 0}},    // R5
    {{4.5, 0, -4.5}, {0, -1, 0}},   // R6
    {{-4.5, 0, -4.5}, {0, 1, 0}},   // R7
    {{-4.5, 0, -4.5}, {0, -1, 0}},  // R8
    {{4.5, 0, 4.5}, {-1, 0, 0}},    // R9
    {{-4.5, 0, 4.5}, {1, 0, 0}},    // R10
    {{4.5, 0, -4.5}, {-1, 0, 0}},   // R11
    {{-4.5, 0, -4.5}, {1, 0, 0}},   // R12
    {{-4.5, 0, -4.5}, {0, 0, 1}},   // R13
    {{4.5, 0, -4.5}, {0, 0, 1}},    // R14
    {{0, -4.5, -4.5}, {0, 0, 1}},   // R15
    {{0, 4.5, -4.5}, {0, 0, 1}},    // R16
    {{-4.5, 0, 4.5}, {0, 0, -1}},   // R17
    {{4.5, 0, 4.5}, {0, 0, -1}},    // R18
};

// Members are R-numbers minus one.
const RcsGroupSpec kRcsGroups[kRcsGroupCount] = {
    {THGROUP_ATT_PITCHUP, 4, {0, 2, 5, 7}},     // R1 R3 R6 R8
    {THGROUP_ATT_PITCHDOWN, 4, {1, 3, 4, 6}},   // R2 R4 R5 R7
    {THGROUP_ATT_BANKLEFT, 4, {0, 4, 3, 7}},    // R1 R5 R4 R8
    {THGROUP_ATT_BANKRIGHT, 4, {1, 5, 2, 6}},   // R2 R6 R3 R7
    {THGROUP_ATT_UP, 4, {0, 4, 2, 6}},          // R1 R5 R3 R7
    {THGROUP_ATT_DOWN, 4, {1, 5, 3, 7}},        // R2 R6 R4 R8
    {THGROUP_ATT_YAWLEFT, 2, {8, 11, 0, 0}},    // R9 R12
    {THGROUP_ATT_YAWRIGHT, 2, {9, 10, 0, 0}},   // R10 R11
    {THGROUP_ATT_LEFT, 2, {8, 10, 0, 0}},       // R9 R11
    {THGROUP_ATT_RIGHT, 2, {9, 11, 0, 0}},      // R10 R12
    {THGROUP_ATT_FORWARD, 4, {12, 13, 14, 15}}, // R13 R14 R15 R16
    {THGROUP_ATT_BACK, 2, {16, 17, 0, 0}},      // R17 R18
};

}  // namespace shared
