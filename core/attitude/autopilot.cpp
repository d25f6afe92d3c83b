#include "autopilot.h"

namespace attitude {

std::vector<PidController> DefaultControllers() {
    return {
        PidController("TVC Pitch", 5.0, 0.0, 0.0, -5.0, 5.0),
        PidController("TVC Yaw", 5.0, 0.0, 0.0, -5.0, 5.0),
        PidController("RCS Pitch", 5.0, 0.0, 0.0, -1.0, 1.0),
        PidController("RCS Yaw", 5.0, 0.0, 0.0, -1.0, 1.0),
        PidController("RCS Roll", 5.0, 0.0, 0.0, -1.0, 1.0),
    };
}

}  // namespace attitude
