// A fixture for the tests of documents and desktops: the viewer system
// brought up with panels, panel documents and desktops, and commands run as
// if clicked.
#pragma once

#include <string>

#include "desktops/Desktops.hpp"
#include "desktops/PanelDocs.hpp"
#include "gadgets/Panels.hpp"
#include "tests/TextOf.hpp"
#include "tests/ViewerFixture.hpp"

class DesktopSystem : public ViewerSystem {
 protected:
  void SetUp() override {
    ViewerSystem::SetUp();
    Start();
    Panels::Body();
    PanelDocs::Body();
    Desktops::Body();
  }
  // Runs a command with the parameter text par, as if clicked in V's frame F.
  static void Run(void (*cmd)(), const std::string& par, Viewers::Viewer V = nullptr, Display::Frame F = nullptr) {
    auto* P = new Tavlin::ParRec();
    P->vwr = V;
    P->frame = F;
    P->text = TextOf(par);
    P->pos = 0;
    Tavlin::Par = P;
    cmd();
  }
};
