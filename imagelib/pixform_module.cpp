// libPixform: the image library (its entry points follow).
