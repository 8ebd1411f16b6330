/*
 * Holds the process-wide handler factory, starting as the EAX layer's maker; a mutex guards it,
 * installing swaps in the new one and returns the old, and reading returns a copy.
 */
#include "platform/sound/property_handler.h"

#include <mutex>
#include <utility>

#include "platform/sound/eax/eax_property_handler.h"

namespace kalvona::platform {
namespace {

std::mutex factoryMutex;

PropertyHandlerFactory& Factory() {
    static PropertyHandlerFactory factory = eax::MakeEaxPropertyHandler;
    return factory;
}

}  // namespace

PropertyHandlerFactory InstallPropertyHandlerFactory(PropertyHandlerFactory factory) {
    std::lock_guard lock(factoryMutex);
    return std::exchange(Factory(), std::move(factory));
}

PropertyHandlerFactory CurrentPropertyHandlerFactory() {
    std::lock_guard lock(factoryMutex);
    return Factory();
}

}  // namespace kalvona::platform
