// Temporary: the race's four operations until the race lands. Remove this file then.
#include "race/RaceScene.h"

bool RaceScene::Init() { return true; }
void RaceScene::Update(Fixed) {}
void RaceScene::Render() {}
void RaceScene::Release() {}
