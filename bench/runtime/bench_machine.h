#pragma once
// A PMD 85-2A with its standard boards (GPIO, IMS-2, timer, tape interface) running the test
// ROM, reset and running, for the benchmarks that time the emulation. ZV_TEST_ROM names the
// ROM file.

#include <memory>

#include <pugixml.hpp>

#include "Runtime.h"

struct BenchPmd852A {
    // withScreen: the screen renderer at 200 %, as the refresh phases paint it.
    explicit BenchPmd852A(bool withScreen)
    {
        pugi::xml_node root = doc.append_child("Zoravex");
        pugi::xml_node models = root.append_child("Model");
        models.append_attribute("current").set_value("Model-2A");
        models.append_child("Model-2A").append_child("RomFile").text().set(ZV_TEST_ROM);
        runtime.SetSettings(root);
        if (withScreen)
            runtime.GetMachine().screen = std::make_unique<ScreenPMD85>(ScreenPMD85::kSize200);
        runtime.CreateMachine();
        runtime.ResetMachine(false);
        runtime.SetRunState(Runtime::kRunning, true);
    }
    pugi::xml_document doc;
    Runtime runtime;
};
