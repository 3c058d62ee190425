// libQvPortKF (its transport and entry points follow).
