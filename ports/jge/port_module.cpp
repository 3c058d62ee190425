// libQvPortJGE (its transport and entry points follow).
