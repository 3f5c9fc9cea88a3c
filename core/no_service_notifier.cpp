// The service manager seam where the program is built without one.

#include "core/service_notifier.h"

namespace velmora {

std::unique_ptr<ServiceNotifier> make_service_notifier()
{
    return std::make_unique<NullServiceNotifier>();
}

}  // namespace velmora
