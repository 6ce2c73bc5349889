#pragma once

#include <functional>
#include <map>
#include <string>

#include "flash/object.hpp"

namespace runtime {

// Classes by their qualified names ("Quarnyx", "Quarnyx_fla.commandButton_bomb_5").
class ClassRegistry {
public:
    using Factory = std::function<flash::Ref<flash::Object>()>;

    // A later registration of a name replaces the earlier one.
    void registerClass(const std::string& name, Factory factory) { classes_[name] = std::move(factory); }
    template <class T>
    void registerClass(const std::string& name) {
        registerClass(name, [] { return flash::Ref<flash::Object>(flash::make<T>()); });
    }
    bool has(const std::string& name) const { return classes_.count(name) != 0; }
    const Factory* find(const std::string& name) const {
        auto it = classes_.find(name);
        return it == classes_.end() ? nullptr : &it->second;
    }
    // Both throw ReferenceError #1065 when the name is unknown.
    const Factory& require(const std::string& name) const;
    flash::Ref<flash::Object> construct(const std::string& name) const;

private:
    std::map<std::string, Factory> classes_;
};

}  // namespace runtime
