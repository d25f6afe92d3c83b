// A broken module: it has ovcInit but no ovcExit, so the host must refuse it.
#include "hostapi.h"

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) { return new VESSEL3(hvessel, flightmodel); }
