#include "shell/session.hpp"
