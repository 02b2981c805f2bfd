# The application's folders, its floors lowest first (cmake/CheckFloors.cmake keeps their order):
# what the source checks read. Tests and benchmarks are not among them.
set(product_folders platform model views online reminders community partner fertility health charts calendar shell app)
