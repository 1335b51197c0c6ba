# No Qt in the core: nothing for the moc to look at.
set_target_properties(vexcore PROPERTIES AUTOMOC OFF)
