// DAG descriptors: a pipe described as stage and connection items with attributes, from which the pipe
// builder can build the pipe.
#pragma once

#include <cstdint>

struct ka_list;

enum : uint32_t
{
    KA_CIPF_DAG_ITEM_STAGE = 1,
    KA_CIPF_DAG_ITEM_CONNECTION = 2,
    KA_CIPF_DAG_NAME_SIZE = 64,
};

struct ka_cipf_dag_attribute
{
    uint64_t type;
    uint64_t uid;
    uint64_t value;
};

struct ka_cipf_dag_item
{
    uint32_t type;
    uint32_t uid;
    ka_list *attributes;
};

struct ka_cipf_dag_descriptor
{
    char name[KA_CIPF_DAG_NAME_SIZE];
    uint64_t reserved;
    ka_list *items;
};

ka_cipf_dag_descriptor *ka_cipf_dag_descriptor_create();
void ka_cipf_dag_descriptor_destroy(ka_cipf_dag_descriptor *descriptor);
int32_t ka_cipf_dag_descriptor_add_item(ka_cipf_dag_descriptor *descriptor, ka_cipf_dag_item *item);
ka_cipf_dag_item *ka_cipf_dag_item_create();
void ka_cipf_dag_item_destroy(ka_cipf_dag_item *item);
int32_t ka_cipf_dag_item_add_attribute(ka_cipf_dag_item *item, ka_cipf_dag_attribute *attribute);
ka_cipf_dag_attribute *ka_cipf_dag_attribute_create();
void ka_cipf_dag_attribute_destroy(ka_cipf_dag_attribute *attribute);
