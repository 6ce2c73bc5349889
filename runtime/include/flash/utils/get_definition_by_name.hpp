#pragma once

#include <functional>
#include <string>

#include "flash/object.hpp"

namespace flash {

// A class object: what getDefinitionByName hands out.
class Class : public Object {
public:
    Class(std::string name, std::function<Ref<Object>()> factory)
        : name_(std::move(name)), factory_(std::move(factory)) {}
    std::string className() const override { return "Class"; }
    const std::string& name() const { return name_; }
    Ref<Object> construct() const { return factory_(); }
    template <class T>
    Ref<T> constructAs() const {
        auto o = ref_cast<T>(construct());
        if (!o) throw TypeError(1034, "Type Coercion failed: cannot convert " + name_ + " to the requested type.");
        return o;
    }

private:
    std::string name_;
    std::function<Ref<Object>()> factory_;
};

namespace utils {
// ReferenceError #1065 for a name nobody registered.
Ref<Class> getDefinitionByName(const std::string& name);
std::string getQualifiedClassName(const Object& o);
// Milliseconds of game time since the Player started.
int getTimer();
}  // namespace utils

}  // namespace flash
