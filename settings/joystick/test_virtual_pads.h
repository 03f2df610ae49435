#pragma once
// Test fixture: SDL's virtual controllers on a dummy video driver, and a settings document
// with the two joystick elements.

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "GamePad.h"

class VirtualPads : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(JoyInit());
        root = doc.append_child("Zoravex");
        pugi::xml_node joystick = root.append_child("Controls").append_child("Joystick");
        joystick.append_child("Gpio0");
        joystick.append_child("Gpio1");
    }
    void TearDown() override
    {
        for (auto& [name, driver] : drivers)
            SDL_JoystickClose(driver);
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i))
                SDL_JoystickDetachVirtual(i);
        JoyDone();
    }

    // Attaches a controller with its own name and product id, so each one has its own GUID,
    // and returns the handle that moves its sticks and presses its buttons.
    SDL_Joystick* Attach(const char* name, int axes, int buttons, int hats)
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = Uint16(axes);
        desc.nbuttons = Uint16(buttons);
        desc.nhats = Uint16(hats);
        desc.vendor_id = 0x1234;
        desc.product_id = Uint16(0x100 + drivers.size());
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0);
        SDL_Joystick* driver = SDL_JoystickOpen(index);
        EXPECT_NE(driver, nullptr);
        drivers[name] = driver;
        JoyEnumDevices();
        return driver;
    }

    std::string GuidOf(int listPosition) { return GuidToText(JoyGetDeviceList().at(listPosition).guid); }

    pugi::xml_node Gpio(int connector)
    {
        return root.child("Controls").child("Joystick").child(connector == 0 ? "Gpio0" : "Gpio1");
    }

    // Sets the connector's attributes from "name=value" pairs.
    void Store(int connector, const std::map<std::string, std::string>& attributes)
    {
        pugi::xml_node e = Gpio(connector);
        for (const auto& [name, value] : attributes) {
            pugi::xml_attribute a = e.attribute(name.c_str());
            if (!a)
                a = e.append_attribute(name.c_str());
            a.set_value(value.c_str());
        }
    }

    std::string Attr(int connector, const char* name) { return Gpio(connector).attribute(name).value(); }

    std::map<std::string, std::string> Attributes(int connector)
    {
        std::map<std::string, std::string> all;
        for (pugi::xml_attribute a : Gpio(connector).attributes())
            all[a.name()] = a.value();
        return all;
    }

    pugi::xml_document doc;
    pugi::xml_node root;
    std::map<std::string, SDL_Joystick*> drivers;
};
