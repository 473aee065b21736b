// SPDX-License-Identifier: MIT
// Linked with every object of one layer and the layers below it; never run.
int main()
{
    return 0;
}
