#pragma once

namespace engine {

// The system's ANSI code page (932 on a Japanese system).
unsigned SystemAnsiCodePage();

}  // namespace engine
