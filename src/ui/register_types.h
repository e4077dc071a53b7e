#pragma once
namespace kvx {
void RegisterScreenTypes();   // the screens and the menu stack
}
