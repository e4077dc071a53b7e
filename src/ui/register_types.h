#pragma once
namespace kvx {
void RegisterUiTypes();   // the screens and the menu stack
}
