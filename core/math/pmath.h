// Everything of the mathematics in one include.
#pragma once

#include "angles.h"
#include "euler_factor.h"
#include "math_error.h"
#include "quaternion.h"
#include "relative_rotation.h"
#include "rotations.h"
#include "sky.h"
#include "vector_ops.h"
