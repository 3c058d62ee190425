// libQvPortBN (its transport and entry points follow).
