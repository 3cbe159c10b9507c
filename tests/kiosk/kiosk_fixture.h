// A private settings file in szIniFile and a record of the message boxes shown.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/temp_home.h"
#include "platform/msgbox.h"

// Base SetUp must run first and base TearDown last in a derived fixture, since the hook captures
// this and szIniFile is global. The whole buffer is saved and restored.
class KioskTest : public TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        std::memcpy(szSavedIni, szIniFile, sizeof szIniFile);
        ini = root / "kestrel.ini";
        std::snprintf(szIniFile, sizeof szIniFile, "%s", ini.c_str());
        // Answering IDOK at once keeps a message box from blocking the test.
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            return IDOK;
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        std::memcpy(szIniFile, szSavedIni, sizeof szIniFile);
        TempHome::TearDown();
    }

    std::filesystem::path ini;
    std::vector<MessageBoxCall> boxes;

  private:
    char szSavedIni[MAX_PATH_LEN];
};
