/*
 * Looks up class factories by name and throws a ReferenceError for unknown names; construct calls
 * the found factory to build a new object.
 */
#include "runtime/class_registry.hpp"

namespace runtime {
const ClassRegistry::Factory& ClassRegistry::require(const std::string& name) const {
    auto* f = find(name);
    if (!f) throw flash::ReferenceError(1065, "Variable " + name + " is not defined.");
    return *f;
}

flash::Ref<flash::Object> ClassRegistry::construct(const std::string& name) const { return require(name)(); }
}  // namespace runtime
