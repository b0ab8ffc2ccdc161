#pragma once
// "去除重复代理": of the rows with the same proxy text, byte for byte, the first stays and the
// others leave the list. Window thread only.

class ListEditRunner;

void RemoveRepeatedProxies(ListEditRunner& runner);
