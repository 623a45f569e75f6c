// Temporary until the car lands: remove this file then.
#include "car/Car.h"

void Car::FreeCar() {}
