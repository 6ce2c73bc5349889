// A small in-code asset library for driving the game without the real file:
// every linkage name the game uses, with the symbols' bounds and origins, the
// main timeline's ten instances, the explosion timelines, stars and sounds.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "runtime/library.hpp"

namespace gametest {

class TestDictionary;

class TestLibrary : public runtime::Library {
public:
    TestLibrary();
    ~TestLibrary() override;

    std::optional<runtime::SymbolDefinition> findSymbol(const std::string& linkageName) const override;
    std::shared_ptr<const runtime::SoundAsset> findSound(const std::string& linkageName) const override;
    std::uint32_t backgroundColor() const override { return 0x999999; }

private:
    std::shared_ptr<TestDictionary> dictionary_;
    std::map<std::string, std::shared_ptr<const runtime::Timeline>> symbols_;
    std::map<std::string, std::shared_ptr<const runtime::SoundAsset>> sounds_;
};

}  // namespace gametest
