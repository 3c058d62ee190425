// libQvPortPGE (its transport and entry points follow).
