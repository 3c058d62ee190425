// libQvPortRAW (its transport and entry points follow).
