#pragma once
// "整理列表": the list's rows by the tidy rule (verify/list/list_tidy.h), the console's --tidy:
// blank and comment rows leave the list, a row that holds more than its proxy keeps only the
// proxy (and waits to be checked again), and the rows are numbered again from 1. Window thread
// only.

class ListEditRunner;

void TidyList(ListEditRunner& runner);
