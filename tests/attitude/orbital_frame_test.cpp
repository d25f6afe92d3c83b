// The orbital-frame targets and the coast, on their own.
#include <gtest/gtest.h>
