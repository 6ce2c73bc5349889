#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include "flash/object.hpp"
#include "runtime/library.hpp"

namespace flash::display {
class MovieClip;
}
namespace flash::media {
class Sound;
}

namespace runtime {

// Classes by their qualified names ("Quarnyx", "Quarnyx_fla.commandButton_bomb_5").
class ClassRegistry {
public:
    using Factory = std::function<flash::Ref<flash::Object>()>;

    // A later registration of a name replaces the earlier one. `madeFrom`: the kind of library
    // symbol that the class finds under its name when it is made (none: it takes nothing from
    // the library).
    void registerClass(const std::string& name, Factory factory, std::optional<SymbolKind> madeFrom = std::nullopt) {
        classes_[name] = std::move(factory);
        if (madeFrom)
            madeFrom_[name] = *madeFrom;
        else
            madeFrom_.erase(name);
        withArguments_.erase(name);
        framesNeeded_.erase(name);
    }
    // A clip class is made from the clip bound to its name, a sound class from the sound.
    // A clip class whose code runs on a frame of its own states it as `T::kFramesNeeded`: the
    // clip bound to its name must have that many frames.
    template <class T>
    void registerClass(const std::string& name, Factory factory) {
        registerClass(name, std::move(factory), madeFrom<T>());
        if constexpr (requires { T::kFramesNeeded; }) framesNeeded_[name] = T::kFramesNeeded;
    }
    template <class T>
    void registerClass(const std::string& name) {
        registerClass<T>(name, [] { return flash::Ref<flash::Object>(flash::make<T>()); });
    }
    // A class whose constructor takes `count` arguments: only code that passes them makes it.
    // Made by its name (a timeline placing its symbol, say) it throws ArgumentError #1063.
    template <class T>
    void registerClassWithArguments(const std::string& name, int count) {
        registerClass<T>(name, [name, count]() -> flash::Ref<flash::Object> {
            throw flash::ArgumentError(1063, "Argument count mismatch on " + name + "(). Expected " +
                                                 std::to_string(count) + ", got 0.");
        });
        withArguments_.insert(name);
    }
    // The classes that are made from a library symbol, with the kind of symbol each needs.
    const std::map<std::string, SymbolKind>& madeFromSymbols() const { return madeFrom_; }
    // Whether the class is made only with arguments, so no timeline can make it.
    bool needsArguments(const std::string& name) const { return withArguments_.count(name) != 0; }
    // The frames the clip a class is made from must have at least (1: any clip will do).
    int framesNeeded(const std::string& name) const {
        auto it = framesNeeded_.find(name);
        return it == framesNeeded_.end() ? 1 : it->second;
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
    template <class T>
    static std::optional<SymbolKind> madeFrom() {
        if constexpr (std::is_base_of_v<flash::display::MovieClip, T>) return SymbolKind::Clip;
        if constexpr (std::is_base_of_v<flash::media::Sound, T>) return SymbolKind::Sound;
        return std::nullopt;
    }

    std::map<std::string, Factory> classes_;
    std::map<std::string, SymbolKind> madeFrom_;
    std::set<std::string> withArguments_;
    std::map<std::string, int> framesNeeded_;
};

}  // namespace runtime
